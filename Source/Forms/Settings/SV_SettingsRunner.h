#pragma once

// How a main window without a capture controller runs the settings dialog: the main form base
// (SV_MainCommon) hands the footage catalogue and the application flags to a runner, and learns
// whether the dialog closed with OK. The settings dialog's unit implements it; tests use a fake.
// Main thread; the main window owns its runner.

class TSV_Catalogue;

class ISV_SettingsRunner
{
public:
    virtual ~ISV_SettingsRunner();

    // Shows the settings dialog modally over the catalogue's settings, with the application flags
    // (the "AppFlags" bits) to show and edit. True when it closed with OK: the dialog has written
    // its settings back and appFlags holds the flags chosen. False leaves appFlags as it was.
    virtual bool SettingsDialogShow(TSV_Catalogue &catalogue, int &appFlags) = 0;
};
