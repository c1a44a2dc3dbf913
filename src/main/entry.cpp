// The program's entry point.
#include "src/main/shell_main.hpp"

int main(int argc, char** argv) { vorlu::shell::shell_main(argc, argv); }
