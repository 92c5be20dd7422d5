/* The second input's unwind table repeats frames_a.c's CIE. */
int frame_b(int x) { return x * 3; }
