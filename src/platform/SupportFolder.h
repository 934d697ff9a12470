#pragma once

#include <QString>

namespace cadrix {

// The folder that holds every JSON file of the application: the user's data folder + "Cadrix".
// Created on first use. Tests point it at a private folder with setSupportFolderOverride.
QString supportFolder();
QString supportFilePath(const QString& fileName);
void setSupportFolderOverride(const QString& path);

} // namespace cadrix
