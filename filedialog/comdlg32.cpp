// Placeholder: the comdlg32 adapter arrives here.
#include "filedialog/filedialog.h"
