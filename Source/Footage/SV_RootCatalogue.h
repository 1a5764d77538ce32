#pragma once

// The searches of a catalogue of its own over a root folder, for a worker that may outlive the
// catalogue it stands in for. It names no camera (its image namer is none): only searches, names
// and paths. Owned by its worker; not shared between threads.

#include "Source/Footage/SV_CatalogueCommon.h"

class TSV_RootCatalogue : public TSV_CatalogueBase
{
public:
    explicit TSV_RootCatalogue(const QString &root);

protected:
    std::unique_ptr<TSV_Catalogue_ImageNamerBase> ImageNamerCreate() override;
};
