#pragma once

// Fills the geometry's SMILES writer and the readers and writers of its stored
// forms ("Geometry" records, calculation input text, archive) in the model's
// geometry services, and the builder library's SMILES reader.  Called once at start-up; calling it again changes nothing.
void RegisterGeometryFormats();
