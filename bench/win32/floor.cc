// The floor of the Windows benchmark: a program that ends at once, so that a
// row shows what a run costs beyond starting any program under Wine.
int main() { return 0; }
