// Present only in GUI test binaries: the shared main checks for a display
// before any test touches the toolkit.
bool SvTestNeedsDisplay() { return true; }
