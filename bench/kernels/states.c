/* A table-driven state machine, SCALE rounds: a tokenizer that classifies
   every byte through one table and moves between states through another,
   counting words, numbers, strings and comments in a generated text (the
   shape of lexers, protocol parsers and decoders). */
#include "bench.h"

#ifndef SCALE
#define SCALE 1
#endif
#define ROUNDS (40 * SCALE)
#define TEXT 32768

enum { C_SPACE, C_ALPHA, C_DIGIT, C_QUOTE, C_SLASH, C_STAR, C_OTHER, NR_CLASSES };
enum { S_IDLE, S_WORD, S_NUMBER, S_STRING, S_SLASH, S_COMMENT, S_STAR, NR_STATES };

static unsigned char class_of[256];
static const unsigned char next_state[NR_STATES][NR_CLASSES] = {
  /* space   alpha    digit     quote     slash    star       other */
  {S_IDLE, S_WORD, S_NUMBER, S_STRING, S_SLASH, S_IDLE, S_IDLE},          /* idle */
  {S_IDLE, S_WORD, S_WORD, S_STRING, S_SLASH, S_IDLE, S_IDLE},            /* word */
  {S_IDLE, S_WORD, S_NUMBER, S_STRING, S_SLASH, S_IDLE, S_IDLE},          /* number */
  {S_STRING, S_STRING, S_STRING, S_IDLE, S_STRING, S_STRING, S_STRING},   /* string */
  {S_IDLE, S_WORD, S_NUMBER, S_STRING, S_SLASH, S_COMMENT, S_IDLE},       /* slash */
  {S_COMMENT, S_COMMENT, S_COMMENT, S_COMMENT, S_COMMENT, S_STAR, S_COMMENT}, /* comment */
  {S_COMMENT, S_COMMENT, S_COMMENT, S_COMMENT, S_IDLE, S_STAR, S_COMMENT},    /* star */
};
static unsigned char text[TEXT];

static void make_tables(void)
{
  for (unsigned i = 0; i < 256; i++) {
    unsigned char k = C_OTHER;
    if (i == ' ' || i == '\n' || i == '\t') k = C_SPACE;
    else if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_') k = C_ALPHA;
    else if (i >= '0' && i <= '9') k = C_DIGIT;
    else if (i == '"') k = C_QUOTE;
    else if (i == '/') k = C_SLASH;
    else if (i == '*') k = C_STAR;
    class_of[i] = k;
  }
}

static void make_text(unsigned seed)
{
  static const char alphabet[] = "abc xyz 0123 \"q\" /* c */ ; + _9\n";
  unsigned x = seed;
  for (unsigned i = 0; i < TEXT; i++) {
    x = x * 1664525u + 1013904223u;
    text[i] = (unsigned char)alphabet[(x >> 24) % (sizeof alphabet - 1)];
  }
}

/* Counts the tokens each state begins: the entries into every state. */
static unsigned scan(unsigned counts[NR_STATES])
{
  unsigned state = S_IDLE;
  for (unsigned i = 0; i < TEXT; i++) {
    unsigned next = next_state[state][class_of[text[i]]];
    counts[next] += next != state;
    state = next;
  }
  return state;
}

int main(void)
{
  make_tables();
  unsigned h = 0;
  for (unsigned round = 0; round < ROUNDS; round++) {
    unsigned counts[NR_STATES] = {0};
    make_text(round * 2654435761u + 1);
    for (int k = 0; k < 4; k++)
      h += scan(counts);
    for (int s = 0; s < NR_STATES; s++)
      h = h * 33 + counts[s];
  }
  bench_hex("states", h);
  return 0;
}
