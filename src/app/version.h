#pragma once
// Build-time texts of the program.
namespace brimvex::app {
// For example "0.9.0-beta.1".
const char* Version();
// For example "2026-12-20"; may be empty.
const char* BuildDate();
}  // namespace brimvex::app
