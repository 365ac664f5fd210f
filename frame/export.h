// Marks a function of the export table. The linker's version script, generated from
// frame/export_table.tsv, decides what the shared library finally exports.
#pragma once

#include "qorimaging/qor_wchar.h"

#define QOR_EXPORT QOR_API_EXPORT
