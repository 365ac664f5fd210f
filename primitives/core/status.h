// Status texts of the primitive layer.
#pragma once

#include "primitives/core/ipp_types.h"

extern "C" {
// The status's text, "<name>: <description>"; an unknown code gives the -216 text. Never null.
const char* ippStatusToText(IppStatus status);
}
