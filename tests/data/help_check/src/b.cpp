// Fixture of the help check: topics by assignment, help call and construction.
void f()
{
    helpTopic = isNew ? 12 : 13;
    showHelp(false, -101);
    report(new Problem(this, KIND_X, 5, item, description, 0));
}
