// Nothing to run: linking it is the check (see scrivla_layer_check).
int main()
{
    return 0;
}
