#pragma once

class GenericPointCloudImporter;

// Both presets set the delimiter "\s" with runs counting as one and clear
// every column type first.

// The layout of ".koo" files: none, easting, northing, elevation.
void presetKooColumns(GenericPointCloudImporter &importer);
// The layout of every other text file: easting, northing, elevation, red, green, blue.
void presetPointCloudColumns(GenericPointCloudImporter &importer);
