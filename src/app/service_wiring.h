#pragma once

// Connects services that must not depend on each other directly: the scan
// history draws the picture of a scan that brought none with the plain
// code-image renderer. Called once at start-up, before any scan is recorded.
void installDefaultServices();
