#include "Source/Forms/SV_SettingsController.h"

ISV_SettingsController::~ISV_SettingsController() = default;
