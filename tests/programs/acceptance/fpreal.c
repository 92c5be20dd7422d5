/* Everyday floating-point code: structs of floats and doubles passed and
   returned by value, arrays sorted through a comparison pointer, a small
   matrix product, mean and variance, a discrete Fourier transform with
   series-computed sines, and integer results derived from the values. */
#include "runtime.h"

static unsigned fb(float f) { union { float f; unsigned u; } v = { f }; return v.u; }
static unsigned long long db(double d) { union { double d; unsigned long long u; } v = { d }; return v.u; }
static void pd(const char *label, double d)
{
  unsigned long long b = db(d);
  printf("%s %x:%x\n", label, (unsigned)(b >> 32), (unsigned)b);
}

struct vec3 { float x, y, z; };
/* One struct mixes a double, a float and an int, so passing it by value moves all three kinds
   together. */
struct pt { double x; float w; int tag; };

static struct vec3 cross(struct vec3 a, struct vec3 b)
{
  struct vec3 r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  return r;
}
static float dot(struct vec3 a, struct vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
/* Changes only its own copy, so the caller must store the result. The factor is truncated for tag:
   main's 1.5, 2, 2.5, 3 and 3.5 add 1, 2, 2, 3 and 3, taking 7 to 18. */
static struct pt scale(struct pt p, double k)
{
  p.x *= k;
  p.w = (float)(p.w * k);
  p.tag += (int)k;
  return p;
}

/* Insertion sort in which less means "goes before". It must be strict, so that equal elements stop
   the shift and keep their order. Testing j first prevents a read before the array. */
static void sort_d(double *a, int n, int (*less)(double, double))
{
  for (int i = 1; i < n; i++) {
    double v = a[i];
    int j = i - 1;
    while (j >= 0 && less(v, a[j])) {
      a[j + 1] = a[j];
      j--;
    }
    a[j + 1] = v;
  }
}
static int asc(double a, double b) { return a < b; }
static int desc_abs(double a, double b) { return (a < 0 ? -a : a) > (b < 0 ? -b : b); }

/* Brings x within pi of zero one turn at a time, so the cost grows with its size, then sums the
   series with each term derived from the last. */
static double sin_s(double x)
{
  const double pi = 3.14159265358979323846;
  while (x > pi) x -= 2 * pi;
  while (x < -pi) x += 2 * pi;
  double term = x, sum = x;
  for (int n = 1; n < 14; n++) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}
static double cos_s(double x) { return sin_s(x + 1.57079632679489661923); }

/* Volatile keeps the values derived from it from being computed at compile time. */
static volatile float seedf = 0.731f;

int main(void)
{
  struct vec3 a = {1.0f, 2.0f, 3.0f}, b = {-0.5f, seedf, 4.25f};
  struct vec3 c = cross(a, b);
  printf("cross %x %x %x dot %x\n", fb(c.x), fb(c.y), fb(c.z), fb(dot(c, a) + dot(a, b)));
  struct pt p = {2.5, 0.125f, 7};
  for (int i = 1; i <= 5; i++)
    p = scale(p, 1.0 + i * 0.5);
  pd("scaled", p.x);
  printf("scaled w %x tag %d\n", fb(p.w), p.tag);

  double arr[24];
  double x = seedf;
  for (int i = 0; i < 24; i++) {
    x = x * 3.9 * (1.0 - x);          /* logistic map */
    arr[i] = (x - 0.5) * (i + 1);
  }
  sort_d(arr, 24, asc);
  pd("min", arr[0]);
  /* With 24 elements, index 12 is the upper of the two middle ones. */
  pd("median", arr[12]);
  pd("max", arr[23]);
  /* This order remains for the mean and variance below, where the order of summation can affect
     the last bits. */
  sort_d(arr, 24, desc_abs);
  pd("largest magnitude", arr[0]);

  float m1[4][4], m2[4][4], m3[4][4];
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      m1[i][j] = (float)(i * 4 + j) * 0.25f - 1.0f;
      m2[i][j] = (float)((i + 1) * (j + 2)) / 7.0f;
    }
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++)
        s += m1[i][k] * m2[k][j];
      m3[i][j] = s;
    }
  unsigned h = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      h = h * 31 + fb(m3[i][j]);
  printf("matrix %x trace %x\n", h, fb(m3[0][0] + m3[1][1] + m3[2][2] + m3[3][3]));

  double mean = 0, var = 0;
  for (int i = 0; i < 24; i++)
    mean += arr[i];
  mean /= 24;
  for (int i = 0; i < 24; i++)
    var += (arr[i] - mean) * (arr[i] - mean);
  /* Divides by one less than the 24 samples, the sample variance. */
  var /= 23;
  pd("mean", mean);
  pd("variance", var);

  const int n = 16;
  double re[16], im[16], sig[16];
  /* The sine at bin 3 and the half-height cosine at bin 5 give squared magnitudes near 64 and 16,
     printed as 6400 and 1600; the other bins are near 0. */
  for (int i = 0; i < n; i++)
    sig[i] = sin_s(2 * 3.14159265358979323846 * 3 * i / n) + 0.5 * cos_s(2 * 3.14159265358979323846 * 5 * i / n);
  for (int k = 0; k < n; k++) {
    re[k] = im[k] = 0;
    for (int t = 0; t < n; t++) {
      /* Evaluation runs left to right in double, so dividing by n is not an integer division. */
      double ang = 2 * 3.14159265358979323846 * k * t / n;
      re[k] += sig[t] * cos_s(ang);
      im[k] -= sig[t] * sin_s(ang);
    }
  }
  /* The input is real, so the upper bins mirror the lower ones. */
  for (int k = 0; k < n / 2; k++) {
    double mag = re[k] * re[k] + im[k] * im[k];
    int rounded = (int)(mag * 100.0 + 0.5);
    printf("bin %d %d", k, rounded);
    pd("", mag);
  }
  /* The cast applies before the mask, which keeps the exit status within 0 to 127. */
  return (int)(var) & 0x7f;
}
