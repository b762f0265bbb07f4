#pragma once
// Makes the cover classes known to archives by name. Every code path that
// loads cover data calls it first; calling it again is harmless.
void RegisterCoverClasses();
