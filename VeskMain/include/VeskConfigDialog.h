#ifndef VESK_CONFIGDIALOG_H
#define VESK_CONFIGDIALOG_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Lets the user choose a render system and its options before the engine starts
/// (Root::showConfigDialog). The host supplies the implementation.
class VESK_EXPORT ConfigDialog {
public:
    virtual ~ConfigDialog();

    /// Shows the choices; true when the user confirmed one (and the chosen render system is active).
    virtual bool display() = 0;
};

} // namespace Vesk

#endif
