/* Unwind tables with absolute pointers (no PIC), in a shared object: one
   function and one pointer the loader relocates. */
int counter_a;
int *counter_ref = &counter_a;
int frame_a(int x) { return x + 1; }
