/*
 * Defines the settings controller interface's virtual destructor out of line, as the default.
 */
#include "Source/Forms/Settings/SV_SettingsController.h"

ISV_SettingsController::~ISV_SettingsController() = default;
