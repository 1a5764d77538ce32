/*
 * Sets the root when made, and its image namer is none.
 */
#include "Source/Footage/SV_RootCatalogue.h"

TSV_RootCatalogue::TSV_RootCatalogue(const QString &root)
{
    RootValueSet(root);
}

std::unique_ptr<TSV_Catalogue_ImageNamerBase> TSV_RootCatalogue::ImageNamerCreate()
{
    return nullptr;
}
