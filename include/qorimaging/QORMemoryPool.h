/* QORMemoryPool: the platform's heap for large work buffers. */
#ifndef QORIMAGING_QORMEMORYPOOL_H
#define QORIMAGING_QORMEMORYPOOL_H

#include "qor_wchar.h"

#ifdef QOR_BUILDING_QORMemoryPool
#define QOR_MEMORYPOOL_API QOR_API_EXPORT
#else
#define QOR_MEMORYPOOL_API QOR_API_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A block of size bytes, 64-byte aligned; null for a size below 1 or when memory runs out. */
QOR_MEMORYPOOL_API void* QORMalloc(int size);
/* Releases a block from QORMalloc; null does nothing. */
QOR_MEMORYPOOL_API void QORFree(void* block);

#ifdef __cplusplus
}
#endif
#endif
