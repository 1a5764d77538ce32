/*
 * Gives the settings runner interface its out-of-line virtual destructor.
 */
#include "Source/Forms/Settings/SV_SettingsRunner.h"

ISV_SettingsRunner::~ISV_SettingsRunner() = default;
