// Internal, not API.
//
// A seam for the tests that stop a sync in the middle, as a crash would: the helper
// program that they start links the library's internal form and sets it.

#ifndef ZEPBASE_ZEPSETTINGS_P_H
#define ZEPBASE_ZEPSETTINGS_P_H

namespace zepsettings {

// Called by ZEPSettings::sync() while it holds the lock, after it has read the file and
// before it writes it. Null, and never called, in a program.
extern void (*whileLocked)();

} // namespace zepsettings

#endif // ZEPBASE_ZEPSETTINGS_P_H
