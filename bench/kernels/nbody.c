/* The n-body simulation of five planets in double precision, SCALE x 200000
   steps: adds, multiplies, divides and square roots on values in memory.
   Prints the energy before and after as bit patterns. */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define STEPS (200000 * SCALE)

#define PI 3.141592653589793
/* With distances in astronomical units and time in years, this mass makes the gravitational
   constant 1, so it appears nowhere in the formulas below. */
#define SOLAR_MASS (4 * PI * PI)
#define DAYS_PER_YEAR 365.24
#define BODIES 5

struct body {
  double x, y, z, vx, vy, vz, mass;
};

/* The first body starts at rest and gets its velocity from offset_momentum. */
static struct body bodies[BODIES] = {
  {0, 0, 0, 0, 0, 0, SOLAR_MASS},
  {4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
   1.66007664274403694e-03 * DAYS_PER_YEAR, 7.69901118419740425e-03 * DAYS_PER_YEAR,
   -6.90460016972063023e-05 * DAYS_PER_YEAR, 9.54791938424326609e-04 * SOLAR_MASS},
  {8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
   -2.76742510726862411e-03 * DAYS_PER_YEAR, 4.99852801234917238e-03 * DAYS_PER_YEAR,
   2.30417297573763929e-05 * DAYS_PER_YEAR, 2.85885980666130812e-04 * SOLAR_MASS},
  {1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
   2.96460137564761618e-03 * DAYS_PER_YEAR, 2.37847173959480950e-03 * DAYS_PER_YEAR,
   -2.96589568540237556e-05 * DAYS_PER_YEAR, 4.36624404335156298e-05 * SOLAR_MASS},
  {1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
   2.68067772490389322e-03 * DAYS_PER_YEAR, 1.62824170038242295e-03 * DAYS_PER_YEAR,
   -9.51592254519715870e-05 * DAYS_PER_YEAR, 5.15138902046611451e-05 * SOLAR_MASS},
};

static void advance(double dt)
{
  for (int i = 0; i < BODIES; i++) {
    struct body *b = &bodies[i];
    /* Starting at i + 1 visits each pair once; both bodies are updated together with opposite
       changes of momentum, so the total is kept up to rounding. */
    for (int j = i + 1; j < BODIES; j++) {
      struct body *c = &bodies[j];
      double dx = b->x - c->x, dy = b->y - c->y, dz = b->z - c->z;
      double d2 = dx * dx + dy * dy + dz * dz;
      /* d2 * sqrt(d2) is the cube of the distance: one factor for the inverse-square law and
         two... no, one to turn dx, dy, dz into a direction and two for the inverse square. No two
         bodies may share a position. */
      double mag = dt / (d2 * __builtin_sqrt(d2));
      b->vx -= dx * c->mass * mag;
      b->vy -= dy * c->mass * mag;
      b->vz -= dz * c->mass * mag;
      c->vx += dx * b->mass * mag;
      c->vy += dy * b->mass * mag;
      c->vz += dz * b->mass * mag;
    }
  }
  /* Positions move only after all velocities are done, and with the new velocities. Merging this
     into the loop above would let later pairs see bodies that had already moved. */
  for (int i = 0; i < BODIES; i++) {
    struct body *b = &bodies[i];
    b->x += dt * b->vx;
    b->y += dt * b->vy;
    b->z += dt * b->vz;
  }
}

static double energy(void)
{
  double e = 0;
  for (int i = 0; i < BODIES; i++) {
    struct body *b = &bodies[i];
    e += 0.5 * b->mass * (b->vx * b->vx + b->vy * b->vy + b->vz * b->vz);
    for (int j = i + 1; j < BODIES; j++) {
      struct body *c = &bodies[j];
      double dx = b->x - c->x, dy = b->y - c->y, dz = b->z - c->z;
      /* Potential energy is negative and belongs to the pair, so it is subtracted once per pair
         and not once per body. */
      e -= b->mass * c->mass / __builtin_sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
}

/* Gives the first body the momentum that cancels the others', so that the system as a whole does
   not drift. Call it once, before the first step: a second call would find a total near zero and
   put the first body almost at rest. */
static void offset_momentum(void)
{
  double px = 0, py = 0, pz = 0;
  for (int i = 0; i < BODIES; i++) {
    px += bodies[i].vx * bodies[i].mass;
    py += bodies[i].vy * bodies[i].mass;
    pz += bodies[i].vz * bodies[i].mass;
  }
  bodies[0].vx = -px / SOLAR_MASS;
  bodies[0].vy = -py / SOLAR_MASS;
  bodies[0].vz = -pz / SOLAR_MASS;
}

static void print_double(const char *label, double d)
{
  union { double d; unsigned w[2]; } u;
  u.d = d;
  /* On a little-endian machine w[1] holds the sign and exponent, so the high word comes first: 1.0
     prints as 3ff00000, then 00000000. */
  bench_hex(label, u.w[1]);
  bench_hex(label, u.w[0]);
}

int main(void)
{
  offset_momentum();
  print_double("energy", energy());
  for (int i = 0; i < STEPS; i++)
    advance(0.01);
  print_double("energy", energy());
  return 0;
}
