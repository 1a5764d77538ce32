#include "Source/Forms/SV_SettingsRunner.h"

ISV_SettingsRunner::~ISV_SettingsRunner() = default;
