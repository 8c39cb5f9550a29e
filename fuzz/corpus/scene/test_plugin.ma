//Maya ASCII 2017 scene
requires maya "2017";
requires "hostTestPlugin" "1.0";
createNode transform -n "sheet";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode mesh -n "sheetShape" -p "sheet";
createNode mesh -n "sheetShapeOrig" -p "sheet";
	setAttr ".io" 1;
	setAttr ".i" -type "mesh"
		points 6 -1 0 1 0 0 1 1 0 1 -1 0 -1 0 0 -1 1 0 -1
		faces 2 4 4
		connects 8 0 1 4 3 1 2 5 4
		uvs 6 0 0 0.5 0 1 0 0 1 0.5 1 1 1
		uvIds 8 0 1 4 3 1 2 5 4;
createNode joint -n "left";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -1 0 0 1;
createNode joint -n "right" -p "left";
	setAttr ".m" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1;
createNode skinCluster -n "sheetSkin";
	setAttr ".wl[0].w[0:1]" 0.9615384615384615 0.03846153846153846;
	setAttr ".wl[1].w[0:1]" 0.5 0.5;
	setAttr ".wl[2].w[0:1]" 0.03846153846153846 0.9615384615384615;
	setAttr ".wl[3].w[0:1]" 0.9615384615384615 0.03846153846153846;
	setAttr ".wl[4].w[0:1]" 0.5 0.5;
	setAttr ".wl[5].w[0:1]" 0.03846153846153846 0.9615384615384615;
	setAttr ".pm[0]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 1 0 0 1;
	setAttr ".pm[1]" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 -1 0 0 1;
	setAttr ".sm" 0;
	setAttr ".gm" -type "matrix" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1;
createNode hostTestNode -n "summer";
	setAttr ".in" 1.5;
	setAttr ".vals" -type "hostTestData" 3 1 2 -0.25;
connectAttr "sheetShapeOrig.worldMesh[0]" "sheetSkin.input[0].inputGeometry";
connectAttr "sheetSkin.outputGeometry[0]" "sheetShape.inMesh";
connectAttr "left.worldMatrix[0]" "sheetSkin.matrix[0]";
connectAttr "right.worldMatrix[0]" "sheetSkin.matrix[1]";
// End of scene
