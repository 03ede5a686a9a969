#include "startup.hpp"

int main(int argc, char** argv) { shell::app_main(argc, argv); }
