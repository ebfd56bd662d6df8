#pragma once
// The program's entry: dispatches on the first word (serving, service, relay, update-helper).
namespace brimvex::app {
int Main(int argc, char** argv);
}
