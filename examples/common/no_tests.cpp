// A program on the supplied main whose own source registers no test.
