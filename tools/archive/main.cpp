// sandglass-archive: list, extract, export and pack (being written).
int main() { return 0; }
