// The mark of a shared form body (forms-*.h): every engine that runs it must
// have it inline, whatever the compiler's own limits. One handler of the fast
// engine is a few host instructions around its body; an out-of-line call
// there costs more than the body, and g++ declines to inline past its growth
// limits in a translation unit of thousands of handlers.
#ifndef SIM_MIPS_FORMS_INLINE_H
#define SIM_MIPS_FORMS_INLINE_H

#define FORM_INLINE [[gnu::always_inline]] inline

#endif
