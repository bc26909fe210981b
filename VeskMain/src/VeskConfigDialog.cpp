#include "VeskConfigDialog.h"

namespace Vesk {

ConfigDialog::~ConfigDialog() = default;

} // namespace Vesk
