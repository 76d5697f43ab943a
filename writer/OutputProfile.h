// The ICC profile of a PDF/A output intent, made in memory with Little CMS: nothing has to be
// installed where the driver runs.
#pragma once

#include <string>

// ICC version 2.1 (PDF/A-1 takes profiles of ICC.1:1998-09, which PDF 1.4 reads; PDF/A-2
// takes them too), display class:
// - colour: sRGB (IEC 61966-2.1), for documents with RGB or Indexed pages; every page of the
//   writer's (DeviceGray too) may be drawn under an RGB output intent;
// - gray: a gray profile of D50 white with sRGB's tone curve, for gray and bilevel documents.
// false when Little CMS fails (memory).
bool MakeOutputProfile(bool colour, std::string& profile);

// The output intent's /OutputConditionIdentifier and /Info for that profile.
const char* OutputConditionOf(bool colour);
