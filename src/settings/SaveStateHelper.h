#pragma once

class QWidget;

namespace SaveStateHelper {
void RestoreComponentState(QWidget *form);
void StoreComponentState(QWidget *form);
void RevertToStored(QWidget *form);
void WriteStateFile(QWidget *form);
} // namespace SaveStateHelper
