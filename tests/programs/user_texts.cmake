# Programs of the user-visible text checks (tests/user_texts).
mips_program(user_texts_results SOURCES user_texts/results.S)
