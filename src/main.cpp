#include "app/main.h"

int main(int argc, char** argv) { return brimvex::app::Main(argc, argv); }
