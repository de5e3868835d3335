#pragma once

#include "SiteTrust.h"
#include "TideSite.h"

#include "app/AppStart.h"
#include "app/frmMain.h"
#include "support/ProgramSandbox.h"
#include "support/QuietProgram.h"

#include <QString>

#include <memory>

// What a browser end-to-end test stands on: a program folder, the local HTTPS site with its
// authority trusted by the program, and the program once the test starts it.
struct BrowserTestBed {
    std::unique_ptr<ProgramSandbox> folder;
    std::unique_ptr<TideSite> site;
    std::unique_ptr<SiteTrust> trust;
    std::unique_ptr<AppStart> start;

    // Empty when the site is up, else why not. `withShelf` serves the shelf page of several media too.
    QString setUp(bool withShelf = false)
    {
        folder = std::make_unique<ProgramSandbox>();
        site = std::make_unique<TideSite>();
        if (!site->start(withShelf))
            return site->problem();
        trust = std::make_unique<SiteTrust>(site->caFile());
        return {};
    }

    // The program ends without ending the test's process.
    void tearDown()
    {
        endQuietProgram(start);
        trust.reset();
        site.reset();
        folder.reset();
    }
};
