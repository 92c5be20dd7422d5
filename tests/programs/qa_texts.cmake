# Programs of the user-visible text checks (tests/qa_texts).
mips_program(qa_texts_results SOURCES qa_texts/results.S)
