// zepa-sing: renders a UST or USTX song project in one process.
#include "Sing.h"

int main(int argc, char** argv) { return sing::Run(argc, argv); }
