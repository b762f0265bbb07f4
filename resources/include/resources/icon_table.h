#pragma once
// The program's own icons, drawn for it as SVG (resources/icons/<name>.svg)
// and compiled in, so they are sharp at any scale.

// The SVG text of icon `name` (the file name without ".svg"), or null when
// there is none. The text lives as long as the program.
const char* LoadResIcon(const char* name);
