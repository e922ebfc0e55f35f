// Fixture of the help check: topics by constant.
enum { HELP_ALPHA = 61, HELP_BETA = 70 };
