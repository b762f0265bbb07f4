#pragma once
// The end of a desktop file chooser's life.
//
// The toolkit's file chooser goes on working a moment after it has closed: a
// change of its name field (a name typed, or the name given for another file
// type) starts a callback of the toolkit that runs a fraction of a second
// later on the chooser. A chooser destroyed before that callback ran left it
// to run on freed memory, which crashed the next file dialog.
//
// WaitUntilToolkitDoneWith runs the events, with the dialog closed, until the
// toolkit has no callback pending on the dialog or any widget inside it; the
// caller destroys the dialog after it. At once when nothing is pending; else
// as long as the toolkit's own callback takes to come (it is not a fixed
// wait). Gives up after a generous bound should the toolkit keep one pending.
// User-interface thread only, after ShowModal returned.
//
// InstallFileChooserGuard does this for every file dialog the program runs
// modally (it is called once, by the framework's application at start-up).
class wxDialog;

void WaitUntilToolkitDoneWith(wxDialog& dialog);
void InstallFileChooserGuard();
