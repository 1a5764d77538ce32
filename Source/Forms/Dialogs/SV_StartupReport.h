#pragma once

// What a footage program's start-up tells the user about its settings store and about an error
// that ends the start: a box through the prompter and a line in the program log. Main thread, once
// the application exists and the prompter is installed.

#include <QString>

// Opens the settings store: raises ERegistryException (path and system's reason) when it cannot be
// read and written. Each damaged store file that this process kept aside is told in a warning box.
void SettingsStoreStartupCheck();

// An error that ends the start: logged as an error, written to the standard error after the
// program's name, and shown in an error box.
void StartupErrorShow(const QString &program, const QString &text);
