// sandglass-content: writes the archive's 69 streams (being written).
int main() { return 0; }
