// The system's font configuration, read for the toolkit before it asks:
// what FcInit reads, less the scan of every optional rule file for its
// description (only fc-conflist shows those), about a third of FcInit's time.
// Where anything is amiss it leaves the whole of it to FcInit.
#pragma once

namespace knl {

// Makes the configuration fontconfig's current one; call it before the
// toolkit first looks at fonts, from one thread.
void LoadFontConfiguration();

}  // namespace knl
