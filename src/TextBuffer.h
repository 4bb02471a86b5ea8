// Room for a document's text, made so that filling it costs little.
//
// A buffer of megabytes comes fresh from the kernel, which hands it out a
// page at a time, one fault per 4 KiB on first touch; in a virtual machine
// each fault is dear, and for a 20 MB document they took a sixth of a
// twelve-rule run. Such a buffer is asked to be backed by huge pages where
// the kernel offers them on request (transparent huge pages in "madvise"
// mode): a fault per 2 MiB. Where it does not, nothing changes. A buffer of
// 128 KiB to eight megabytes also has the part about to be written faulted
// in at once (a 4 KiB fault cost some 16 us here when taken one by one).
#ifndef TEXT_BUFFER_H
#define TEXT_BUFFER_H

#include <string>

// s.reserve(size) (perhaps a little more), and for a buffer of 128 KiB or
// more the requests above; `fill` is how many bytes will be written
// into it first.
void reserveText(std::string& s, std::size_t size, std::size_t fill);

#endif
