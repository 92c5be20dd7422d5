/* A good object for the fuzz targets to link and archive with a mutated
   one: an entry that calls the other's main where it has one, and data
   with a relocation. */
extern int main(void) __attribute__((weak));
int partner_result;
int *partner_pointer = &partner_result;

void _start(void)
{
  if (main)
    *partner_pointer = main();
  for (;;)
    ;
}
