// The record that a cFileDialog keeps ready for the platform, as the tests read it. The
// program itself only hands the record over; nothing in it reads the record back.
#pragma once

#include "filedialog/filedialog.h"

namespace kw {

struct cFileDialogRecord {
  static const OpenFileName& Of(const cFileDialog& dialog) { return dialog.m_OFN; }
};

// The record of `dialog` as it stands.
inline const OpenFileName& Record(const cFileDialog& dialog) {
  return cFileDialogRecord::Of(dialog);
}

}  // namespace kw
