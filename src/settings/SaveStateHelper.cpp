#include "SaveStateHelper.h"

// The state store is not built yet: nothing is restored or stored.
namespace SaveStateHelper {
void RestoreComponentState(QWidget *) {}
void StoreComponentState(QWidget *) {}
void RevertToStored(QWidget *) {}
void WriteStateFile(QWidget *) {}
} // namespace SaveStateHelper
