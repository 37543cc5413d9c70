
// A module whose data connection closes in the middle of the run ends its own part with
// what arrived; the others go on to their target.
TEST(ToolLabRun, ModuleDroppingOutMidRunEndsOnlyItsPart) {
    auto dropping = StartModule(LoopbackAddress(1));
    auto steady = StartModule(LoopbackAddress(2));
    dropping->CloseDataAfter(3000);
    const std::string folder = MakeTempFolder("dropout");
    ToolResult r = RunTool({"run", "--address", LoopbackAddress(1), "--address",
                            LoopbackAddress(2), "--folder", folder, "--channels", "4", "--rate",
                            "2000", "--scans", "4000", "--json"});
    EXPECT_EQ(r.exitCode, tools::kExitEndedEarly) << r.out << r.err;
    const tools::Json summary = ParseJson(r.out);
    ASSERT_EQ(summary["modules"].items().size(), 2u) << r.out;
    const tools::Json& first = summary["modules"].items()[0];
    const tools::Json& second = summary["modules"].items()[1];
    EXPECT_EQ(first["exit_code"].AsInteger(), tools::kExitEndedEarly);
    EXPECT_EQ(first["samples"].AsInteger(), 3000);
    EXPECT_EQ(second["exit_code"].AsInteger(), tools::kExitOk);
    EXPECT_EQ(second["stopped"].AsString(), "target reached");
    EXPECT_EQ(ModuleBytes(first["folder"].AsString()), orvane::sim::ExpectedStream(4, 3000));
    EXPECT_EQ(ModuleBytes(second["folder"].AsString()), orvane::sim::ExpectedStream(4, 16000));
}
